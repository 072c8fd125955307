# Bitmap-frame movies in a testkit piece opened in the object store, and
# as the frames of movie display objects through the media layer's hooks.
set(L6_EXTRA_DEPS l6app l6playback l6interact l6flow l6script l6plugin l6store l6present l6media l6hostlink l6shell
    l6testkit)
