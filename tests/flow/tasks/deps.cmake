# The runtime tasks and the history open testkit pieces with a user record
# file; the shell and the file layer call each other, so the link line names
# them again after the flow library.
set(L6_EXTRA_DEPS l6testkit l6store l6medialink l6shell)
