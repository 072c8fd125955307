# Buttons and the click tracker run over testkit pieces with the flow
# kernel, the registry and the presentation, and draw with the button
# definitions.
set(L6_EXTRA_DEPS l6app l6testkit)
