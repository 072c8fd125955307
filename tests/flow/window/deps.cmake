# The presentation window's procedure opens testkit pieces with their user
# record files under the main window; the shell and the file layer call
# each other, so the link line names them again after the flow library.
set(L6_EXTRA_DEPS l6script l6store l6medialink l6shell l6testkit l6host_lib)
