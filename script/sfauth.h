// The authoring functions that the player carries only so that pieces
// using them compile and run: each gives a fixed answer.
#pragma once

// Joins the fixed-answer handlers to the function table (start-up).
void sfauth_install_fixed();
