#pragma once

/*!
    \brief Whether slides paint as their slide show shows them or with an editor's marks.

    An editor marks every empty placeholder of a slide with a prompt ("Click to add Title") and
    a dashed frame, and keeps a frame around the text box it edits; the slide show, print and
    the PDF export show none of it. The office kit paints its tiles as the editor's view does
    and has no setting for the placeholders, so the worker hides the empty placeholders through
    the office's own programming interface (UNO, in this process, reached through the library
    the kit loaded) and can show them again. Only their visibility on screen changes: the
    document stays unmodified and prints and exports as before.

    The functions that reach the office run on the thread that makes the document's kit calls,
    while no other thread calls the kit.

    \code
    // once the document is loaded
    if (!SlideShowLook::editingMarksFromEnvironment())
        SlideShowLook::setEditingMarksShown(officeKitPath(), false);
    // an editing mode later
    SlideShowLook::setEditingMarksShown(officeKitPath(), true);
    \endcode
*/
namespace SlideShowLook {

/*!
    Whether the editing marks start shown: "1" in the environment variable
    KELPIE_EDITING_MARKS shows them, anything else (or nothing) paints the slide show's look.
*/
bool editingMarksFromEnvironment();

/*!
    Hides (\a shown false) or shows again the empty placeholders, prompt and frame, of every
    presentation that the office of the kit in the folder \a kitPath holds in this process.
    Returns how many placeholders changed, or -1 when that office cannot be reached or refuses:
    the reason is logged, except when no office library of that folder is in this process at
    all, as with a stand-in kit.
*/
int setEditingMarksShown(const char *kitPath, bool shown);

} // namespace SlideShowLook
