#pragma once

#include <QIcon>
#include <QList>

namespace qv {

// The shared image list: ten pictures of 16 x 16 logical pixels (drawn at the screen's scale, up to three times)
// that every window takes its button and menu pictures from.
//  0 house, 1 barcode, 2 diskette (save), 3 green disc with plus (new), 4 page with magnifying glass (list),
//  5 wrench (edit), 6 green circling arrows (reuse, link), 7 green disc with check, 8 printer, 9 blue disc with
//  question mark.
inline constexpr int kSharedImageCount = 10;
const QList<QIcon>& sharedImages();
QIcon sharedImage(int index); // a null icon outside 0..9

// The application icon (a barcode, 16 to 256 pixels), the banner and the splash picture (logical sizes 1104 x 265
// and 600 x 300, drawn at the screen's scale).
QIcon applicationIcon();
QPixmap bannerPicture();
// Starts decoding the banner on another thread, so that it is ready when the main window is built. Call after the
// QApplication exists (the copy depends on the screen).
void anticipaBanner();
QPixmap splashPicture();

} // namespace qv
