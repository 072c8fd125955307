# The network functions against the stand-in web host in a second process:
# the host library, and the layers the function table links with.
set(L6_EXTRA_DEPS l6host_lib l6store l6hostlink l6shell l6testkit)
