// The data changes the "/" menu makes: new records from "Create new …", the topic link of a
// topic mention in a wiki page, and uploads.
import { useQueryClient } from '@tanstack/react-query';
import { useCallback } from 'react';

import { useApi } from '../../api/ApiProvider';
import type { Normal } from '../../api/client';
import type { Topic as WireTopic, TopicLink } from '../../api/generated';
import { appendTo, patchIn, useChange } from '../../cache/change';
import { queryKeys } from '../../cache/keys';
import type { EditorSurroundings } from '../context';
import { RECORD_KINDS, localDate, type RecordKindId } from './records';

type Topic = Normal<WireTopic>;

export interface SlashChanges {
  createRecord(kind: RecordKindId, projectIds: string[]): Promise<{ id: string }>;
  linkTopic(topicId: string, projectId: string): Promise<unknown>;
  pickAndUpload(projectId: string): Promise<{ id: string; projectId: string; filename: string; mimeType: string } | null>;
}

export function useSlashChanges(surroundings: EditorSurroundings | null): SlashChanges {
  const api = useApi();
  const client = useQueryClient();
  // Topic mentions in a wiki page link the page to the topic, once.
  const linkTopic = useChange({
    call: async (topicId: string, pid: string) => {
      const topic = await client.fetchQuery({
        queryKey: queryKeys.topicDetail(topicId),
        queryFn: () => api.TopicAPI.GetByID(topicId),
      });
      const pageId = surroundings?.contextId ?? '';
      if ((topic.links ?? []).some((l) => l.resourceType === 'wiki' && l.resourceId === pageId)) {
        return { link: null, topic, pid };
      }
      const link = await api.TopicAPI.AddLink(topicId, pageId, 'wiki', surroundings?.pageTitle ?? '');
      return { link, topic, pid };
    },
    onSuccess: ({ link, topic, pid }: { link: TopicLink | null; topic: Topic; pid: string }) => {
      if (!link) return [];
      const links = [...(topic.links ?? []), link];
      return [
        patchIn<Topic>(queryKeys.topicDetail(topic.id), topic.id, { links }),
        // List rows carry links only on some back ends; extend them only where they do.
        {
          key: queryKeys.topics(pid),
          update: (old: unknown) =>
            Array.isArray(old)
              ? (old as Topic[]).map((t) =>
                  t.id === topic.id && t.links ? { ...t, links: [...t.links, link] } : t,
                )
              : old,
        },
      ];
    },
  });

  const createRecord = useChange({
    call: async (kind: RecordKindId, ids: string[]): Promise<{ id: string }> => {
      const pid = ids[0] ?? '';
      switch (kind) {
        case 'meeting':
          return api.MeetingAPI.Create(pid, 'New Meeting', localDate());
        case 'actor':
          return api.ActorAPI.Create(pid, 'New Actor', '');
        case 'page':
          return api.WikiAPI.Create(pid, '', 'New Page');
        case 'task':
          return api.TaskAPI.Create(ids, 'New Task', false);
        case 'topic':
          return api.TopicAPI.Create(pid, 'New Topic', '');
        case 'deadline':
          throw new Error('deadlines are made through their form');
      }
    },
    onSuccess: (record, kind, ids) => [appendTo(RECORD_KINDS[kind].listKey(ids[0] ?? ''), record)],
  });


  const pickAndUpload = useCallback(
    async (projectId: string) => {
      const file = await api.AttachmentAPI.PickAndUpload(projectId);
      if (file) void client.invalidateQueries({ queryKey: queryKeys.attachments(projectId) });
      return file;
    },
    [api, client],
  );

  return { createRecord, linkTopic, pickAndUpload };
}
