# The presentation window's procedure opens testkit pieces with their user
# record files under the main window.
set(L6_EXTRA_DEPS l6testkit l6host_lib)
