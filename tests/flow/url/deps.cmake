# The flow library and the scripting library call each other; testkit
# brings both in the order the link line needs.
set(L6_EXTRA_DEPS l6testkit l6store l6medialink l6shell)
