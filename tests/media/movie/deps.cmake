# Bitmap-frame movies in a testkit piece opened in the object store.
set(L6_EXTRA_DEPS l6media l6store l6medialink l6shell l6testkit)
