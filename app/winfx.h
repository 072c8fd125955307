// The program's wiring of transitions and printing: the "fx" start-up step
// hands the transitions what they take from the flow (icon expressions, the
// run's random generator) and makes their host record; printing joins the
// main window's messages and the PrintScreen function.
#pragma once

int winfx_start();
void winfx_free();
