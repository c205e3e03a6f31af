/*
 * Supplies the defaults a document source inherits: no setup, a warning instead of deletion, and
 * storage for a page URL.
 */
#include "documentprovider.h"

#include <QDebug>

class DocumentProvider::Private
{
public:
    QUrl page;
};

DocumentProvider::DocumentProvider(QObject *parent)
    : QObject(parent)
    , d(new Private)
{ }

DocumentProvider::~DocumentProvider()
{
    // Private is held by a plain pointer, so it must be deleted by hand.
    delete d;
}

QString DocumentProvider::setupPageUrl() const
{
    return QString();
}

bool DocumentProvider::needsSetup() const
{
    return false;
}

void DocumentProvider::deleteFile(const QUrl &file)
{
    Q_UNUSED(file)
    qWarning("Provider does not implement file deletion.");
}

QUrl DocumentProvider::page() const
{
    return d->page;
}

void DocumentProvider::setPage(const QUrl &page)
{
    d->page = page;
    emit pageChanged();
}
