# Resource groups and icon titles read the object store, the node world and
# compiled expressions; test pieces come from testkit.  The shell and the
# file layer call each other, so the shell is named again at the end.
set(L6_EXTRA_DEPS l6script l6flow l6testkit l6store l6medialink l6shell)
