// The frames of bitmap-frame movies behind the movie display object, with
// a failed frame reported for its icon.
#pragma once

void mpframes_install();
