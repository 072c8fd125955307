# External events run over testkit pieces with the flow kernel and the
# variable store; the libraries below call each other, so the link line
# names them again.
set(L6_EXTRA_DEPS l6testkit l6flow l6script l6store l6medialink l6shell)
