#pragma once

#include <QObject>
#include <QString>

/*!
    The document the interface is asked to open from outside the list: the command line of
    this start or of a later one, or a caller on the session bus. QML singleton
    "DocumentRequests" of the module "Mirelle.Documents" 1.0.

    Only the latest request is kept; the interface takes it when told and whenever it is ready,
    so a request that comes before the interface has loaded is not lost.
*/
class DocumentRequests : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    /// Asks for \a path (an absolute local path) to be shown, in place of any request not
    /// yet taken.
    void request(const QString &path);

    /// The path asked for, once; empty when there is none.
    Q_INVOKABLE QString take();

signals:
    /// A request is waiting to be taken.
    void requested();

private:
    QString m_path;
};
