#pragma once

#include <QByteArray>
#include <QObject>
#include <QRunnable>
#include <QString>

namespace lok {
class Office;
}

/*!
    Converts document files into other files, and thereby other formats, through the office kit.

    A converter starts one office kit instance when it is constructed and keeps it until the
    process ends. Each conversion loads the source on a thread of Qt's global pool and saves it
    under the target name; the kit picks the target format from the target's extension. The
    progress of the conversion is announced through the \l state property.

    Only one conversion runs at a time in the whole process, because every converter of a
    process is handed the same kit instance: a call of convert() while a conversion of any
    converter runs, or on a converter whose kit did not start, is ignored.
*/
class Converter : public QObject
{
    Q_OBJECT
    /// Where the latest conversion is; Failed from construction on when the kit did not start.
    Q_PROPERTY(State state READ state NOTIFY stateChanged)

public:
    /// The conversion states, in the order a successful conversion passes through them.
    enum State {
        Initilize, ///< no conversion has reported yet
        Opening, ///< a conversion has started and is loading the source
        Opened, ///< the source document is loaded
        Saving, ///< the document is being saved to the target
        Saved, ///< the target file was written
        Failed, ///< the kit failed to start, or loading or saving failed
    };
    Q_ENUM(State)

    /// Starts the office kit from this build's own kit folder.
    explicit Converter(QObject *parent = nullptr);
    /// Starts the office kit from \a officeKitPath, the kit's program folder.
    explicit Converter(const QString &officeKitPath, QObject *parent = nullptr);
    ~Converter() override;

    /*!
        Ends the process with \a status; call it instead of returning from main(), once every
        object of main() is gone. After an office kit started in this process, the kit's own
        threads (its main loop, its configuration writer) keep running to the very end and take
        locks of the kit's static objects, so the process then ends without destroying static
        objects, once the C streams are flushed. Otherwise it exits as a return from main()
        would.
    */
    [[noreturn]] static void endProcess(int status);

    State state() const;
    /// Stores \a state and emits stateChanged() if it differs from the current one.
    void setState(Converter::State state);

signals:
    /// A conversion wrote its target; follows the change of state to Saved.
    void fileConverted();
    void stateChanged();

public slots:
    /*!
        Converts \a fileSourcePath into \a fileResultPath on a pool thread and returns at once.
        Does nothing when the kit did not start or a conversion, of this converter or another,
        is still running. The kit is free again for any converter once this conversion's final
        state is announced, even when this converter is gone by then.
    */
    void convert(const QString &fileSourcePath, const QString &fileResultPath);

private:
    void startOffice(const QString &officeKitPath);

    lok::Office *m_office = nullptr;
    State m_state = Initilize;
    bool m_running = false;
};

/*!
    One conversion: loads a document through the office kit and saves it under another name.
    Created for each call of Converter::convert() once that has taken the process's kit, and
    deleted by the thread pool after run(). It gives the kit back before its final report, or
    when it is deleted without having run.
*/
class ConverterWorker : public QObject, public QRunnable
{
    Q_OBJECT

public:
    /// Converts \a srcUrl into \a dstUrl (paths or URLs, UTF-8) with the borrowed \a office.
    ConverterWorker(lok::Office *office, const QByteArray &srcUrl, const QByteArray &dstUrl);

    ~ConverterWorker() override;

    void run() override;

signals:
    /// Reports each step; the last report is Saved or Failed, after which the kit is left alone.
    void satateChanged(Converter::State state);

private:
    void releaseKit();
    /// The office callback during the load; \a data is the ConverterWorker.
    static void loadCallback(int type, const char *payload, void *data);

    lok::Office *m_office;
    QByteArray m_srcUrl;
    QByteArray m_dstUrl;
    bool m_holdsKit = true;
};
