# Icon expressions (flow) and test pieces (testkit) besides the scripting
# library; the shell and the file layer call each other (start-up chain),
# so the link line names them again after the scripting library.
set(L6_EXTRA_DEPS l6flow l6testkit l6store l6medialink l6shell)
