# Edit records measure on the headless display with the pinned font; their
# styles come from testkit style tables and stored texts from testkit.
set(L6_EXTRA_DEPS l6testkit l6flow l6script l6store l6hostlink l6shell)
