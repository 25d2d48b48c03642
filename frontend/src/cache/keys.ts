// Cache keys. Invalidating a key marks every result whose key begins with it as stale.
export const queryKeys = {
  projects: ['projects'] as const,
  nodeDefinitions: ['node-definitions'] as const,
  migrationNeeded: ['migration', 'needed'] as const,

  wiki: (projectId: string) => ['wiki', projectId] as const,
  wikiDetail: (id: string) => ['wiki', 'detail', id] as const,
  meetings: (projectId: string) => ['meetings', projectId] as const,
  meetingDetail: (id: string) => ['meetings', 'detail', id] as const,
  actors: (projectId: string) => ['actors', projectId] as const,
  actorDetail: (id: string) => ['actors', 'detail', id] as const,
  nodes: (contextId: string) => ['nodes', contextId] as const,

  tasks: ['tasks'] as const,
  tasksAll: ['tasks', 'all'] as const,
  // One task read by id: the list of all tasks leaves attributes out on the SQLite store.
  taskDetail: (id: string) => ['tasks', 'detail', id] as const,
  // Full-text search: results per query text, and whether the index is built.
  search: (text: string) => ['search', 'query', text] as const,
  searchStatus: ['search', 'status'] as const,

  reminders: ['reminders'] as const,
  remindersAllUndismissed: ['reminders', 'all-undismissed'] as const,
  remindersAll: ['reminders', 'all'] as const,
  remindersPending: ['reminders', 'pending'] as const,
  remindersByProject: (projectId: string) => ['reminders', projectId, 'all'] as const,
  reminderDetail: (id: string) => ['reminders', 'detail', id] as const,

  deadlines: (projectId: string) => ['deadlines', projectId] as const,
  deadlinesAll: ['deadlines', 'all'] as const,
  // Where a deadline is mentioned; under the deadlines key so a deadline change reloads it too.
  deadlineReferences: (id: string) => ['deadlines', 'references', id] as const,
  topics: (projectId: string) => ['topics', projectId] as const,
  topicDetail: (id: string) => ['topics', 'detail', id] as const,
  threads: (topicId: string) => ['threads', topicId] as const,
  messages: (threadId: string) => ['messages', threadId] as const,

  activityAll: ['activity', 'all'] as const,
  statuses: ['statuses'] as const,
  taskGroups: ['task-groups'] as const,

  // Page-only reads that the table of keys leaves open (settings screen, attachments).
  settingsInfo: ['settings', 'info'] as const,
  dueWindows: ['settings', 'due-windows'] as const,
  overviewFilters: ['settings', 'overview-filters'] as const,
  backups: ['backups'] as const,
  attachments: (projectId: string) => ['attachments', projectId] as const,
  // Under the project's attachments key, so invalidating the list also reloads these.
  attachmentRefCount: (projectId: string, id: string) =>
    ['attachments', projectId, 'ref-count', id] as const,
  attachmentDataURL: (projectId: string, id: string) =>
    ['attachments', projectId, 'data-url', id] as const,
  attachmentPath: (projectId: string, id: string) => ['attachments', projectId, 'path', id] as const,
};
