# The store's tests open testkit pieces with a user record file through the
# module-state table (flow/); the shell and the file layer call each other,
# so the link line names them again after the scripting library.
set(L6_EXTRA_DEPS l6flow l6store l6medialink l6shell l6testkit)
