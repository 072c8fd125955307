// The asset store's calls in the script functions' hook table.
#pragma once

// Installs the asset, sprite and asset-type hooks (others are kept).
void xasssvc_install();
