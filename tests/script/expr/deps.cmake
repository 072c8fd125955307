# The shell and the file layer call each other (start-up chain), so the
# link line names them again after the scripting library.
set(L6_EXTRA_DEPS l6store l6medialink l6shell)
