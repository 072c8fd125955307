# The runtime records and the sequence numbers run in a testkit piece with
# a user record file, and answer system variables through the scripting
# library; the shell and the file layer call each other, so the link line
# names them again after the flow library.
set(L6_EXTRA_DEPS l6script l6testkit l6store l6medialink l6shell)
