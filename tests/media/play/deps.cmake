# Media objects, imported media and the media provider run beside a
# testkit piece opened as the running file, with the Vea host started and
# the registry, the Display executor and the presentation.
set(L6_EXTRA_DEPS l6app l6playback l6interact l6flow l6script l6plugin l6store l6present l6media l6hostlink l6shell l6testkit)
