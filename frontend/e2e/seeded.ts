// The names a project section shows for its seeded records, read behind the page.
import { callApi } from './callApi';

export type RecordSection = 'Meetings' | 'Topics' | 'Actors' | 'Deadlines';

const READS: Record<RecordSection, [string, (r: Record<string, string>) => string]> = {
  Meetings: ['MeetingAPI', (r) => r.title ?? ''],
  Topics: ['TopicAPI', (r) => r.name ?? ''],
  Actors: ['ActorAPI', (r) => r.name ?? ''],
  Deadlines: ['DeadlineAPI', (r) => r.name ?? ''],
};

export async function seededNames(server: { url: string }, projectId: string, section: RecordSection): Promise<string[]> {
  const [object, nameOf] = READS[section];
  const records = ((await callApi(server, object, 'ListByProject', [projectId])) ?? []) as Record<string, string>[];
  return records.map(nameOf).filter((n) => n !== '');
}
