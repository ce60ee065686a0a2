/* The worker thread that gathers the client's log files into zip archives without blocking the
 * GUI thread. One run copies the log folder into a fresh temporary folder, passes over it for
 * large files, writes one archive and removes the temporary folder again:
 *   mode 0       the user archive: the temporary folder becomes a dated archive in the archive
 *                folder;
 *   other modes  the upload archive: the archive folder's files become one zip at the path set
 *                beforehand.
 * The end of every run is signalled with signalCollectFinish(), the run's last step.
 *
 * Symbolic links are never followed (a link planted in the log folder must not pull other files
 * into an archive that leaves the machine), and files are archived in blocks, so a file of any
 * size costs bounded memory. */
#ifndef CORVALINK_LOGS_COL_LOG_THREAD_H
#define CORVALINK_LOGS_COL_LOG_THREAD_H

#include <QByteArray>
#include <QString>
#include <QThread>

#include <atomic>

class ZipArchiveWriter;

class ColLogThread : public QThread {
    Q_OBJECT
public:
    /* Files larger than this are split into parts of at most kPartSize bytes. */
    static constexpr qint64 kLargeFileSize = 20971520;
    static constexpr qint64 kPartSize = 15728640;

    ColLogThread();
    ~ColLogThread() override;

    void setCollectMode(int mode) { m_collectMode.store(mode); }
    void setUploadZipPath(const QString &path) { m_uploadZipPath = path; }

    /* The steps of a run. */
    bool deleteFileOrFolder(const QString &path);
    bool copyRecursively(const QString &src, const QString &dst, bool overwrite);
    bool dealLargeFiles(QString dir);
    /* Copies the services' own logs (the "*.log" files of the log service's custom-log folder,
     * links left out) into the folder to. */
    void copyServiceLogs(const QString &to);
    /* The diagnostics service's result file into the folder given, when there is one. */
    void copyDiagnosisResult(const QString &to);
    bool dealLargeFileWrite(QString path, QString suffix);
    bool dealLargeFileWriteDevides(QString partPath, QByteArray &data);
    void doZip();
    void doSecondZip();
    void zipWriter(ZipArchiveWriter *writer, QString dir, QString prefix);

signals:
    void signalCollectFinish();

protected:
    void run() override;

private:
    std::atomic<int> m_collectMode{0};
    QString m_uploadZipPath;
};

#endif
