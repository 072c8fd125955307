// The program's wiring of fonts, the font and character maps and text
// styles: their start-up and shut-down steps, and the hooks the piece
// layer, the node world, titles, scripts and the byte-order converter take
// from them.
#pragma once

// The font map, then the character map; 1 when both exist.
int wintext_start_maps();
// Opening a piece resets and loads the font map; every file entering the
// node world loads its text styles.
void wintext_install();
void wintext_shutdown_maps();
