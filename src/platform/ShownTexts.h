// The display's side of a frame's texts (FrameTexts.h): the texts of the frame being shown,
// drawn over its pixels in the scoreboard's font, the last thing painted. At a device pixel
// ratio of 1 they are drawn into the frame's own pixels, exactly as a text output draws into
// a frame (TextOutput.h); at any other ratio they are painted at the screen's resolution,
// over the frame's pixels enlarged, and cut at the frame's edges.
//
// Each text is converted again only when it has changed. Only what changed is drawn again: a
// text is drawn where the pixels beneath its whole box have just been put back, and the boxes
// of the texts that change are added to what the display puts back.
#pragma once

#include "platform/FrameTexts.h"
#include "platform/TextOutput.h"

#include <QFont>
#include <QString>

#include <vector>

class QPainter;

class TShownTexts {
public:
    // The scoreboard's font; its pixel size is the character height in frame pixels.
    QFont& Font() { return FOutput.Font; }

    // Takes the texts of the frame about to be shown (under the display bitmap's lock), and adds
    // to Area, the pixels about to be put back in a frame of Width by Height: the boxes of the
    // texts that differ from those shown (where they were and where they are), then the whole
    // box of every text that Area touches. All of the frame after a change of the font.
    void Take(const TFrameTexts& Texts, ZorbelCore::TChangedArea& Area, std::int32_t Width, std::int32_t Height);
    const TFrameTexts& Texts() const { return FTexts; }

    // Draws into Frame's pixels, as at a device pixel ratio of 1, the texts whose box Area (the
    // pixels just put back, as Take left it) touches.
    void DrawInto(ZorbelCore::TBitmap32& Frame, const ZorbelCore::TChangedArea& Area);
    // Paints the texts with Painter, whose coordinates are frame pixels (the screen's own
    // resolution is the painter's device's), cut at the frame's size.
    void Paint(QPainter& Painter, QSize Frame);

private:
    struct TConverted {
        std::string Utf8;
        QString Text;
    };
    // Text Index as Qt takes it, brought up to date with its bytes.
    const QString& Converted(std::size_t Index);

    TQtTextOutput FOutput;
    QFont FTakenFont; // the font of the texts taken last
    TFrameTexts FTexts;
    std::vector<TConverted> FConverted;
};
