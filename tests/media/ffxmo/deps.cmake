# The FFmpeg movie driver, loaded as the player loads it, over movies that
# FFmpeg's encoders make at test time.
set(L6_EXTRA_DEPS l6tkmovie)
cmake_language(DEFER CALL add_dependencies test_media_ffxmo ffmovie)
