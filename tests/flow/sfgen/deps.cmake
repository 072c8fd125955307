# The general, graphics, palette and OLE functions run in a testkit piece
# with the registry, the Display executor and a presentation window; the
# program's wiring of edit records comes from the application library.
set(L6_EXTRA_DEPS l6app l6flow l6script l6store l6present l6media l6hostlink l6shell l6testkit)
