// The editing marks of slides: the worker's setting, applied once a presentation is loaded,
// and the text edit a find leaves behind. slideshowlook.h says why the kit needs this.

#include "officekitpath.h"
#include "officeworker.h"
#include "slideshowlook.h"

#include <LibreOfficeKit/LibreOfficeKit.hxx>

void OfficeWorker::setEditingMarksShown(bool shown)
{
    m_editingMarksShown = shown;
    if (m_presentation)
        SlideShowLook::setEditingMarksShown(officeKitPath(), shown);
}

bool OfficeWorker::editingMarksShown() const
{
    return m_editingMarksShown;
}

void OfficeWorker::applyEditingMarks(int documentType)
{
    m_presentation = documentType == LOK_DOCTYPE_PRESENTATION;
    m_slides = m_presentation || documentType == LOK_DOCTYPE_DRAWING;
    // A fresh load shows every mark: only hiding them changes anything.
    if (m_presentation && !m_editingMarksShown)
        SlideShowLook::setEditingMarksShown(officeKitPath(), false);
}

void OfficeWorker::endFindTextEdit(lok::Document *document)
{
    // The kit finds text by editing the text box that holds it and leaves it so, framed. The
    // client marks the hit from the kit's report of it, which the find has sent by now; ending
    // the edit keeps the next find going on from the hit.
    if (m_slides && !m_editingMarksShown)
        document->resetSelection();
}
