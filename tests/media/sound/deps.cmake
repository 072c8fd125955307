# The Sound icon runs in a kernel world over a testkit piece: the play
# state with a recording device, the triggers, tasks and media sync of the
# flow, and the alerts of the shell.
set(L6_EXTRA_DEPS l6app l6playback l6interact l6flow l6script l6plugin l6store l6present l6media l6hostlink l6shell l6testkit)
