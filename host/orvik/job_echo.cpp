/*
 * Numbers and echoes each job line to the log once, secrets masked: Statement marks masks for a
 * statement, and for the statements beginning on its last line, then Through writes the lines up
 * to that line.
 */
#include "host/orvik/job_echo.h"

#include "host/orvik/statement_parser.h"

#include <cstdio>
#include <string>

namespace orvik::host {

void JobEcho::Hide(JobStatement& statement)
{
    if (!statement.secretsRead)
        ReadSecrets(statement);
    m_masks.Add(statement, m_job);
}

void JobEcho::Partial(JobStatement& statement) { Hide(statement); }

void JobEcho::Statement(JobStatement& statement)
{
    Hide(statement);
    const int last = statement.lastLine;
    if (last > m_echoed) {
        // The statements that begin on the last line, which is echoed now, as they are written.
        const JobText::Cursor cursor = m_job.Save();
        // That line is echoed only now, so the later statements on it are read ahead for their
        // secrets and the reader's cursor is then restored.
        for (;;) {
            JobStatement next;
            JobTextError error;
            const JobText::Read read = m_job.Next(next, error);
            if (read == JobText::Read::End || next.firstLine != last)
                break;
            Hide(next);
            if (read == JobText::Read::Error)
                break;
        }
        m_job.Restore(cursor);
    }
    Through(last);
}

void JobEcho::Through(int n)
{
    for (; m_echoed < n && m_echoed < m_job.LineCount(); ++m_echoed) {
        char number[16];
        std::snprintf(number, sizeof number, "%4d  ", m_echoed + 1);
        m_log(std::string(number) + m_masks.Show(m_echoed + 1, m_job.Line(m_echoed + 1)));
    }
    // Masks of lines already echoed are no longer needed.
    m_masks.Drop(m_echoed);
}

} // namespace orvik::host
