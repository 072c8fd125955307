# The search engine runs over testkit pieces with Display icons shown by
# the program's edit-record wiring, the text matcher of the interactions
# library behind the system functions' hooks, and indexed chunks.
set(L6_EXTRA_DEPS l6app l6interact l6flow l6script l6store l6present l6media l6hostlink l6shell l6testkit)
