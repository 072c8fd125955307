// Start-up: the script functions' hooks into imported media, keeping the
// icon's own external-file answer the file layer installed.
#pragma once

void mimpsvc_install();
