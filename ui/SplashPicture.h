#pragma once

#include <QImage>
#include <QSize>

// The start-up window's picture: a stylised six-channel transmitter module on a
// mounting rail with a sensor and the serial line, and the product's name. Drawn
// when asked, so the program carries no image files.

constexpr QSize kSplashPictureSize(800, 641);

QImage RenderSplashPicture();
