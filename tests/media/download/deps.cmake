# The download stream and the provider's transport beside the Vea host, a
# headless window system and a fake clock; the host-side tests also fork
# the stand-in host.
set(L6_EXTRA_DEPS l6playback l6plugin l6interact l6flow l6script l6store l6present l6hostlink l6shell l6host_lib
    l6testkit)
