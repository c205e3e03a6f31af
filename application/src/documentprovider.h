#pragma once

#include <QObject>
#include <QUrl>

/*!
    \class DocumentProvider
    \brief The property interface of a source of documents for the QML layer.

    A provider tells how many documents it has, offers the list model that holds them,
    a title, an icon and a thumbnail, whether it is ready, and an optional setup page;
    it can delete a file on request. Subclasses emit the notifications of the values
    they serve; the base emits only pageChanged().
*/
class DocumentProvider : public QObject
{
    Q_OBJECT
    /// The number of documents.
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(QUrl icon READ icon NOTIFY iconChanged)
    Q_PROPERTY(QUrl thumbnail READ thumbnail NOTIFY thumbnailChanged)
    /// The provider's user-visible name.
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    /// The list model holding the documents.
    Q_PROPERTY(QObject *model READ model NOTIFY modelChanged)
    /// Whether the first listing has finished.
    Q_PROPERTY(bool ready READ isReady NOTIFY readyChanged)
    /// A page URL the QML layer may set; not interpreted by the provider.
    Q_PROPERTY(QUrl page READ page WRITE setPage NOTIFY pageChanged)
    /// The page that sets the provider up; announced together with the title.
    Q_PROPERTY(QString setupPageUrl READ setupPageUrl NOTIFY titleChanged)
    Q_PROPERTY(bool needsSetup READ needsSetup NOTIFY needsSetupChanged)

public:
    explicit DocumentProvider(QObject *parent = nullptr);
    ~DocumentProvider() override;

    virtual int count() const = 0;
    virtual QUrl icon() const = 0;
    virtual QString title() const = 0;
    /// A longer user-visible text about the provider.
    virtual QString description() const = 0;
    virtual QObject *model() const = 0;
    virtual QUrl thumbnail() const = 0;
    virtual bool isReady() const = 0;
    /// A null string: the base needs no setup.
    virtual QString setupPageUrl() const;
    virtual bool needsSetup() const;

    /// Deletes \a file; the base cannot and only writes a warning.
    Q_INVOKABLE virtual void deleteFile(const QUrl &file);

    QUrl page() const;
    /// Stores \a page and always emits pageChanged(), also for an unchanged URL.
    void setPage(const QUrl &page);

Q_SIGNALS:
    void countChanged();
    void iconChanged();
    void thumbnailChanged();
    void pageChanged();
    void titleChanged();
    void modelChanged();
    void readyChanged();
    void needsSetupChanged();
    void fileDeleted(const QString &filePath);

private:
    class Private;
    Private *const d;
    Q_DISABLE_COPY(DocumentProvider)
};

Q_DECLARE_INTERFACE(DocumentProvider, "DocumentProviderInterface/1.0")
