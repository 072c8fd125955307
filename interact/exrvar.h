// The owner of the system variables of responses and their state:
// TimesMatched, MatchedEver, BranchPath, CMITrackInteraction, Correct,
// CorrectChoice, the matched-choice counts and the response's area.
#pragma once

// 0, or 8 when the owner table is full.
int exrvar_register();
void exrvar_unregister();
