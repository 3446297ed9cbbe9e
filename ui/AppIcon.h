#pragma once

#include <QIcon>
#include <QImage>

// The tool's own window icon: a thermometer standing over a small transmitter
// module. Drawn, not loaded, so the program needs no image files.

// The icon at px x px pixels (transparent background); finer details are left
// out at small sizes so it stays legible from 16 px up.
QImage RenderAppIcon(int px);

// The icon at the usual sizes from 16 to 256 px.
QIcon AppIcon();
