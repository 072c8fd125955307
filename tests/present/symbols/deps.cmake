# Symbols and the scroll bar load the program's bitmaps through the shell's
# resource lookup; the scroll bar's tests drive scrolling texts as well.
set(L6_EXTRA_DEPS l6testkit l6flow l6script l6store l6hostlink l6shell)
