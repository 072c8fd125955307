# The jump tests run two testkit pieces with the real kernel, variable
# store and text matcher, and read and write resume files on drive C.
set(L6_EXTRA_DEPS l6interact l6present l6script l6store l6medialink l6shell l6testkit)
