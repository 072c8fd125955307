# PrintScreen's handler lives in the flow and asks the host channel's trust.
set(L6_EXTRA_DEPS l6flow l6script l6hostlink l6shell)
