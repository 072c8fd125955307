# The shell and the file layer call each other (start-up chain), so the
# link line names them again after the scripting library; reads of icon
# variables run over testkit pieces.
set(L6_EXTRA_DEPS l6store l6medialink l6shell l6testkit)
