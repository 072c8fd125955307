# The triggers open testkit pieces with a user record file and run their
# expressions through the variable store; the shell and the file layer call
# each other, so the link line names them again after the flow library.
set(L6_EXTRA_DEPS l6script l6store l6medialink l6shell l6testkit)
