/*
 * Gives the preview the whole-pixel height the controls leave, up to a cap, or none.
 */
#include "shell/EditorFit.h"

#include <algorithm>
#include <cmath>

qreal EditorFit::previewHeight(qreal available, qreal controls, qreal widest)
{
    const qreal left = std::floor(std::min(available - controls, widest));
    // With 500 available and controls of 460, 40 is left, less than leastPreview, so the result is
    // 0.
    return left < leastPreview ? 0 : left;
}

#include "moc_EditorFit.cpp"
