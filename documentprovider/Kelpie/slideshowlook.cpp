#include "slideshowlook.h"

#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/beans/XPropertySetInfo.hpp>
#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/drawing/XDrawPages.hpp>
#include <com/sun/star/drawing/XDrawPagesSupplier.hpp>
#include <com/sun/star/drawing/XShapes.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <com/sun/star/util/XModifiable.hpp>

#include <QByteArray>
#include <QLoggingCategory>
#include <QString>

#include <dlfcn.h>

Q_LOGGING_CATEGORY(lcSlideShowLook, "kelpie.slideshowlook")

namespace {

using css::beans::XPropertySet;
using css::uno::Reference;
using css::uno::UNO_QUERY;
using css::uno::XComponentContext;

const QString EmptyPlaceholder = QStringLiteral("IsEmptyPresentationObject");
const QString Visible = QStringLiteral("Visible");

rtl::OUString toOffice(const QString &text)
{
    return rtl::OUString(reinterpret_cast<const sal_Unicode *>(text.utf16()), text.size());
}

QString fromOffice(const rtl::OUString &text)
{
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(text.getStr()), text.getLength());
}

// The office's component context, as the office library the kit loaded keeps it; the kit's C
// interface does not hand it out. Debian's office is built as one merged library, others keep
// the helper library apart. \a officeLoaded tells whether any such library is loaded at all.
Reference<XComponentContext> officeContext(const char *kitPath, bool *officeLoaded)
{
    using ContextGetter = Reference<XComponentContext> (*)();
    *officeLoaded = false;
    for (const char *library : {"libmergedlo.so", "libcomphelper.so"}) {
        const QByteArray path = QByteArray(kitPath) + '/' + library;
        // Never loads a library: only the one the kit loaded holds the office of our document.
        void *handle = dlopen(path.constData(), RTLD_LAZY | RTLD_NOLOAD);
        if (!handle)
            continue;
        *officeLoaded = true;
        const auto getter = reinterpret_cast<ContextGetter>(
                dlsym(handle, "_ZN10comphelper26getProcessComponentContextEv"));
        Reference<XComponentContext> context;
        if (getter)
            context = getter();
        // The kit still holds the library: this only gives back our own reference.
        dlclose(handle);
        if (context.is())
            return context;
    }
    return Reference<XComponentContext>();
}

// Changes the visibility of the empty placeholders of \a pages that do not have it yet.
int showEmptyPlaceholders(const Reference<css::drawing::XDrawPages> &pages, bool shown)
{
    int changed = 0;
    const sal_Int32 pageCount = pages->getCount();
    for (sal_Int32 pageIndex = 0; pageIndex < pageCount; ++pageIndex) {
        const Reference<css::drawing::XShapes> page(pages->getByIndex(pageIndex), UNO_QUERY);
        if (!page.is())
            continue;
        const sal_Int32 shapeCount = page->getCount();
        for (sal_Int32 shapeIndex = 0; shapeIndex < shapeCount; ++shapeIndex) {
            const Reference<XPropertySet> shape(page->getByIndex(shapeIndex), UNO_QUERY);
            // Only presentation shapes can be placeholders; the others lack the property.
            if (!shape.is()
                || !shape->getPropertySetInfo()->hasPropertyByName(toOffice(EmptyPlaceholder)))
                continue;
            bool empty = false;
            bool visible = true;
            shape->getPropertyValue(toOffice(EmptyPlaceholder)) >>= empty;
            shape->getPropertyValue(toOffice(Visible)) >>= visible;
            if (!empty || visible == shown)
                continue;
            shape->setPropertyValue(toOffice(Visible), css::uno::Any(shown));
            ++changed;
        }
    }
    return changed;
}

} // namespace

namespace SlideShowLook {

bool editingMarksFromEnvironment()
{
    return qEnvironmentVariable("KELPIE_EDITING_MARKS") == QLatin1String("1");
}

int setEditingMarksShown(const char *kitPath, bool shown)
{
    bool officeLoaded = false;
    const Reference<XComponentContext> context = officeContext(kitPath, &officeLoaded);
    if (!context.is()) {
        // A stand-in kit has no office to ask, and no placeholders either.
        if (officeLoaded)
            qCWarning(lcSlideShowLook)
                    << "Cannot reach the office to change the editing marks: its library in"
                    << kitPath << "gives no component context";
        return -1;
    }
    try {
        int changed = 0;
        const Reference<css::frame::XDesktop2> desktop = css::frame::Desktop::create(context);
        const Reference<css::container::XEnumeration> documents = desktop->getComponents()
                                                                          ->createEnumeration();
        while (documents->hasMoreElements()) {
            const Reference<css::drawing::XDrawPagesSupplier> presentation(documents->nextElement(),
                                                                           UNO_QUERY);
            if (!presentation.is())
                continue;
            // A hidden or shown placeholder counts as a change of the document; the viewer's
            // document is to stay as it was loaded.
            const Reference<css::util::XModifiable> modifiable(presentation, UNO_QUERY);
            const bool wasModified = modifiable.is() && modifiable->isModified();
            changed += showEmptyPlaceholders(presentation->getDrawPages(), shown);
            if (modifiable.is() && !wasModified)
                modifiable->setModified(false);
        }
        return changed;
    } catch (const css::uno::Exception &error) {
        qCWarning(lcSlideShowLook)
                << "Cannot change the editing marks of the slides:" << fromOffice(error.Message);
        return -1;
    }
}

} // namespace SlideShowLook
