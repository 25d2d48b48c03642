// Generated from the C++ binding by tools/gen_client.cpp. Do not edit: run `make generate`.
/* eslint-disable */

export type JsonObject = Record<string, unknown>;

// Records as the back end sends them; keys left out when empty are optional.
export interface Node {
  id: string;
  type: string;
  parentId?: string;
  contextId: string;
  contextType: string;
  content: JsonObject | null;
  position: number;
  actorId?: string;
  createdAt: string;
  updatedAt: string;
  children?: Node[];
}

export interface Project {
  id: string;
  name: string;
  imageDataUrl?: string;
  deadlineId?: string;
  nodes?: Node[];
  createdAt: string;
  updatedAt: string;
}

export interface WikiPage {
  id: string;
  projectId: string;
  parentPageId?: string;
  title: string;
  position: number;
  createdAt: string;
  updatedAt: string;
  nodes?: Node[];
}

export interface MeetingNote {
  id: string;
  projectId: string;
  title: string;
  date: string;
  createdAt: string;
  updatedAt: string;
  nodes?: Node[];
}

export interface Actor {
  id: string;
  projectId: string;
  name: string;
  lastName: string;
  attributes: JsonObject | null;
  createdAt: string;
  updatedAt: string;
}

export interface Task {
  id: string;
  projectIds: string[];
  deadlineId?: string;
  nodeId?: string;
  contextId?: string;
  contextType?: string;
  groupId?: string;
  statusId?: string;
  title: string;
  startedAt?: string;
  doneAt?: string;
  attributes?: JsonObject;
  nodes?: Node[];
  createdAt: string;
  updatedAt: string;
}

export interface Reminder {
  id: string;
  projectId?: string;
  nodeId?: string;
  contextId?: string;
  contextType?: string;
  message: string;
  triggerAt: string;
  dismissed: boolean;
  createdAt: string;
}

export interface Deadline {
  id: string;
  projectId: string;
  name: string;
  date: string;
  description: string;
  done: boolean;
  createdAt: string;
}

export interface TopicLink {
  id: string;
  topicId: string;
  resourceId: string;
  resourceType: string;
  resourceTitle: string;
}

export interface Topic {
  id: string;
  projectId: string;
  name: string;
  description: string;
  descriptionNodes?: unknown;
  state: string;
  resolution: string;
  nodes?: Node[];
  createdAt: string;
  updatedAt: string;
  links?: TopicLink[];
}

export interface Thread {
  id: string;
  topicId: string;
  name: string;
  createdAt: string;
}

export interface Message {
  id: string;
  threadId: string;
  body: string;
  author?: string;
  createdAt: string;
}

export interface Attachment {
  id: string;
  projectId: string;
  filename: string;
  mimeType: string;
  size: number;
  sha256: string;
  createdAt: string;
}

export interface AttachmentReference {
  attachmentId: string;
  contextType: string;
  contextId: string;
}

export interface ActivityEntry {
  id: string;
  kind: string;
  resourceId: string;
  projectId: string;
  snippet?: string;
  createdAt: string;
}

export interface Status {
  id: string;
  name: string;
}

export interface TaskGroup {
  id: string;
  name: string;
}

export interface NodeDefinition {
  type: string;
  label: string;
  icon: string;
  contextTypes: string[] | null;
  allowedChildren: string[] | null;
  defaultContent: JsonObject | null;
}

export type BackupInfoList = { filename: string; size: number; createdAt: string }[];

export type CreateNodeRequest = { type: string; parentId: string; contextId: string; contextType: string; content: JsonObject | null; position: number };

export type DueWindows = { reminderDays: number; deadlineDays: number };

export type LinkPreview = { type: string; title: string; subtitle: string; status?: string; issueType?: string; url: string };

export type OverviewFilters = { projectFilter: string; resourceType: string };

export type Reference = { resourceType: string; resourceId: string; resourceTitle: string };

export type SearchResult = { kind: string; id: string; projectId: string; topicId: string; threadId: string; nodeId: string; title: string; snippet: string; matches: { start: number; length: number }[] };

export type SearchStatus = { ready: boolean; indexed: number };

export type SettingsInfo = { config: { storageType: string; jsonDataDir: string; sqliteFile: string; attachmentsDir: string; backupsDir: string; atlassianEmail: string; atlassianJiraToken: string; atlassianConfluenceToken: string; slackToken: string; overviewFilters: { projectFilter: string; resourceType: string }; reminderPanelProject: string; dueWindows: { reminderDays: number; deadlineDays: number }; dataVersion: number }; defaultJsonDir: string; defaultSqlite: string; configPath: string; currentDataDir: string; currentStorage: string };

export type SlackPreview = { author: string; authorAvatar?: string; text: string; channel?: string; timestamp: string; url: string; isReply: boolean };

// Every bound method: its arguments in order and its result as it arrives.
export interface Methods {
  ProjectAPI: {
    List: { args: []; result: Project[] | null };
    Create: { args: [string]; result: Project };
    Rename: { args: [string, string]; result: null };
    Delete: { args: [string]; result: null };
    PickAndSetImage: { args: [string]; result: Project | null };
    ClearImage: { args: [string]; result: null };
    SetDeadline: { args: [string, string]; result: null };
  };
  WikiAPI: {
    ListByProject: { args: [string]; result: WikiPage[] | null };
    ListByProjectWithNodes: { args: [string]; result: WikiPage[] | null };
    GetByID: { args: [string]; result: WikiPage };
    Create: { args: [string, string, string]; result: WikiPage };
    Rename: { args: [string, string]; result: null };
    Delete: { args: [string]; result: null };
  };
  MeetingAPI: {
    ListByProject: { args: [string]; result: MeetingNote[] | null };
    GetByID: { args: [string]; result: MeetingNote };
    Create: { args: [string, string, string]; result: MeetingNote };
    Update: { args: [string, string, string]; result: null };
    Delete: { args: [string]; result: null };
  };
  ActorAPI: {
    ListByProject: { args: [string]; result: Actor[] | null };
    GetByID: { args: [string]; result: Actor };
    Create: { args: [string, string, string]; result: Actor };
    Update: { args: [string, string, string, JsonObject | null]; result: null };
    Delete: { args: [string]; result: null };
  };
  TaskAPI: {
    ListByProject: { args: [string]; result: Task[] | null };
    ListAll: { args: []; result: Task[] | null };
    Create: { args: [string[], string, boolean]; result: Task };
    UpdateTitle: { args: [string, string]; result: null };
    Start: { args: [string]; result: null };
    SetStartedAt: { args: [string, string]; result: null };
    SetDoneAt: { args: [string, string]; result: null };
    SetProjects: { args: [string, string[]]; result: null };
    SetDeadline: { args: [string, string]; result: null };
    SetGroup: { args: [string, string]; result: null };
    SetStatus: { args: [string, string]; result: null };
    MarkDone: { args: [string]; result: null };
    Reopen: { args: [string]; result: null };
    SetAttributes: { args: [string, JsonObject | null]; result: null };
    Delete: { args: [string]; result: null };
  };
  TopicAPI: {
    ListByProject: { args: [string]; result: Topic[] | null };
    GetByID: { args: [string]; result: Topic };
    Create: { args: [string, string, string]; result: Topic };
    Update: { args: [string, string, string]; result: Topic };
    Delete: { args: [string]; result: null };
    Close: { args: [string, string]; result: null };
    Reopen: { args: [string]; result: null };
    SetResolution: { args: [string, string]; result: null };
    AddLink: { args: [string, string, string, string]; result: TopicLink };
    RemoveLink: { args: [string, string]; result: null };
    SaveDescriptionNodes: { args: [string, string]; result: null };
  };
  NodeAPI: {
    GetTree: { args: [string, string]; result: Node[] | null };
    GetDefinitions: { args: []; result: NodeDefinition[] | null };
    EnsureContext: { args: [string, string, string]; result: null };
    Create: { args: [CreateNodeRequest]; result: Node };
    CreateAfter: { args: [string, string, string, string]; result: Node };
    UpdateContent: { args: [string, string, string, JsonObject | null]; result: null };
    Move: { args: [string, string, string, string, number]; result: null };
    Delete: { args: [string, string, string]; result: null };
  };
  ReminderAPI: {
    Create: { args: [string, string, string, string, string, string]; result: Reminder };
    Update: { args: [string, string, string]; result: Reminder };
    GetByID: { args: [string]; result: Reminder };
    ListByProject: { args: [string]; result: Reminder[] | null };
    ListAllByProject: { args: [string]; result: Reminder[] | null };
    ListPending: { args: []; result: Reminder[] | null };
    ListAllUndismissed: { args: []; result: Reminder[] | null };
    ListAll: { args: []; result: Reminder[] | null };
    Dismiss: { args: [string]; result: null };
    Undismiss: { args: [string]; result: null };
    Delete: { args: [string]; result: null };
  };
  DeadlineAPI: {
    ListByProject: { args: [string]; result: Deadline[] | null };
    ListAll: { args: []; result: Deadline[] | null };
    Create: { args: [string, string, string, string]; result: Deadline };
    Update: { args: [string, string, string, string]; result: Deadline };
    SetDone: { args: [string, boolean]; result: Deadline };
    Delete: { args: [string]; result: null };
    FindReferences: { args: [string]; result: Reference[] | null };
  };
  ThreadAPI: {
    ListByTopic: { args: [string]; result: Thread[] | null };
    Create: { args: [string, string]; result: Thread };
    Rename: { args: [string, string]; result: null };
    Delete: { args: [string]; result: null };
    ListMessages: { args: [string]; result: Message[] | null };
    AddMessage: { args: [string, string, string]; result: Message };
    DeleteMessage: { args: [string]; result: null };
  };
  SettingsAPI: {
    GetInfo: { args: []; result: SettingsInfo };
    SaveConfig: { args: [string, string, string]; result: null };
    SaveAtlassianConfig: { args: [string, string, string]; result: null };
    SaveSlackConfig: { args: [string]; result: null };
    PickFolder: { args: []; result: string };
    PickSQLiteFile: { args: []; result: string };
    SeedDemo: { args: []; result: null };
    PurgeAll: { args: []; result: null };
    GetOverviewFilters: { args: []; result: OverviewFilters };
    SaveOverviewFilters: { args: [string, string]; result: null };
    GetDueWindows: { args: []; result: DueWindows };
    SaveDueWindows: { args: [number, number]; result: null };
    GetReminderPanelProject: { args: []; result: string };
    SaveReminderPanelProject: { args: [string]; result: null };
    RevealFolder: { args: [string]; result: null };
    GetDesktopNotifications: { args: []; result: boolean };
    SetDesktopNotifications: { args: [boolean]; result: null };
  };
  AtlassianAPI: {
    FetchPreview: { args: [string]; result: LinkPreview };
  };
  SlackAPI: {
    FetchPreview: { args: [string]; result: SlackPreview };
  };
  MigrationAPI: {
    NeedsMigration: { args: []; result: boolean };
    Run: { args: []; result: null };
  };
  BackupAPI: {
    Create: { args: []; result: string };
    List: { args: []; result: BackupInfoList };
    Restore: { args: [string]; result: boolean };
    Delete: { args: [string]; result: null };
    Rename: { args: [string, string]; result: null };
    PickBackupsFolder: { args: []; result: string };
    SaveBackupsDir: { args: [string]; result: null };
  };
  AttachmentAPI: {
    Upload: { args: [string, string, string, string]; result: Attachment };
    PickAndUpload: { args: [string]; result: Attachment | null };
    GetDataURL: { args: [string, string]; result: string };
    GetPath: { args: [string, string]; result: string };
    Delete: { args: [string, string]; result: null };
    ListByProject: { args: [string]; result: Attachment[] | null };
    AddReference: { args: [string, string, string]; result: null };
    RemoveReference: { args: [string, string, string]; result: number };
    ReferenceCount: { args: [string]; result: number };
    ListReferences: { args: [string]; result: AttachmentReference[] | null };
  };
  ActivityAPI: {
    ListAll: { args: []; result: ActivityEntry[] | null };
  };
  StatusAPI: {
    List: { args: []; result: Status[] | null };
    Create: { args: [string]; result: Status };
    Rename: { args: [string, string]; result: null };
    Delete: { args: [string]; result: null };
  };
  TaskGroupAPI: {
    List: { args: []; result: TaskGroup[] | null };
    Create: { args: [string]; result: TaskGroup };
    Rename: { args: [string, string]; result: null };
    Delete: { args: [string]; result: null };
  };
  SearchAPI: {
    Query: { args: [string, number]; result: SearchResult[] | null };
    Status: { args: []; result: SearchStatus };
  };
}

// The result type of each method as text, for the client's normalisation.
export const methodResults = {
  ProjectAPI: {
    List: 'Project[] | null',
    Create: 'Project',
    Rename: 'null',
    Delete: 'null',
    PickAndSetImage: 'Project | null',
    ClearImage: 'null',
    SetDeadline: 'null',
  },
  WikiAPI: {
    ListByProject: 'WikiPage[] | null',
    ListByProjectWithNodes: 'WikiPage[] | null',
    GetByID: 'WikiPage',
    Create: 'WikiPage',
    Rename: 'null',
    Delete: 'null',
  },
  MeetingAPI: {
    ListByProject: 'MeetingNote[] | null',
    GetByID: 'MeetingNote',
    Create: 'MeetingNote',
    Update: 'null',
    Delete: 'null',
  },
  ActorAPI: {
    ListByProject: 'Actor[] | null',
    GetByID: 'Actor',
    Create: 'Actor',
    Update: 'null',
    Delete: 'null',
  },
  TaskAPI: {
    ListByProject: 'Task[] | null',
    ListAll: 'Task[] | null',
    Create: 'Task',
    UpdateTitle: 'null',
    Start: 'null',
    SetStartedAt: 'null',
    SetDoneAt: 'null',
    SetProjects: 'null',
    SetDeadline: 'null',
    SetGroup: 'null',
    SetStatus: 'null',
    MarkDone: 'null',
    Reopen: 'null',
    SetAttributes: 'null',
    Delete: 'null',
  },
  TopicAPI: {
    ListByProject: 'Topic[] | null',
    GetByID: 'Topic',
    Create: 'Topic',
    Update: 'Topic',
    Delete: 'null',
    Close: 'null',
    Reopen: 'null',
    SetResolution: 'null',
    AddLink: 'TopicLink',
    RemoveLink: 'null',
    SaveDescriptionNodes: 'null',
  },
  NodeAPI: {
    GetTree: 'Node[] | null',
    GetDefinitions: 'NodeDefinition[] | null',
    EnsureContext: 'null',
    Create: 'Node',
    CreateAfter: 'Node',
    UpdateContent: 'null',
    Move: 'null',
    Delete: 'null',
  },
  ReminderAPI: {
    Create: 'Reminder',
    Update: 'Reminder',
    GetByID: 'Reminder',
    ListByProject: 'Reminder[] | null',
    ListAllByProject: 'Reminder[] | null',
    ListPending: 'Reminder[] | null',
    ListAllUndismissed: 'Reminder[] | null',
    ListAll: 'Reminder[] | null',
    Dismiss: 'null',
    Undismiss: 'null',
    Delete: 'null',
  },
  DeadlineAPI: {
    ListByProject: 'Deadline[] | null',
    ListAll: 'Deadline[] | null',
    Create: 'Deadline',
    Update: 'Deadline',
    SetDone: 'Deadline',
    Delete: 'null',
    FindReferences: 'Reference[] | null',
  },
  ThreadAPI: {
    ListByTopic: 'Thread[] | null',
    Create: 'Thread',
    Rename: 'null',
    Delete: 'null',
    ListMessages: 'Message[] | null',
    AddMessage: 'Message',
    DeleteMessage: 'null',
  },
  SettingsAPI: {
    GetInfo: 'SettingsInfo',
    SaveConfig: 'null',
    SaveAtlassianConfig: 'null',
    SaveSlackConfig: 'null',
    PickFolder: 'string',
    PickSQLiteFile: 'string',
    SeedDemo: 'null',
    PurgeAll: 'null',
    GetOverviewFilters: 'OverviewFilters',
    SaveOverviewFilters: 'null',
    GetDueWindows: 'DueWindows',
    SaveDueWindows: 'null',
    GetReminderPanelProject: 'string',
    SaveReminderPanelProject: 'null',
    RevealFolder: 'null',
    GetDesktopNotifications: 'boolean',
    SetDesktopNotifications: 'null',
  },
  AtlassianAPI: {
    FetchPreview: 'LinkPreview',
  },
  SlackAPI: {
    FetchPreview: 'SlackPreview',
  },
  MigrationAPI: {
    NeedsMigration: 'boolean',
    Run: 'null',
  },
  BackupAPI: {
    Create: 'string',
    List: 'BackupInfoList',
    Restore: 'boolean',
    Delete: 'null',
    Rename: 'null',
    PickBackupsFolder: 'string',
    SaveBackupsDir: 'null',
  },
  AttachmentAPI: {
    Upload: 'Attachment',
    PickAndUpload: 'Attachment | null',
    GetDataURL: 'string',
    GetPath: 'string',
    Delete: 'null',
    ListByProject: 'Attachment[] | null',
    AddReference: 'null',
    RemoveReference: 'number',
    ReferenceCount: 'number',
    ListReferences: 'AttachmentReference[] | null',
  },
  ActivityAPI: {
    ListAll: 'ActivityEntry[] | null',
  },
  StatusAPI: {
    List: 'Status[] | null',
    Create: 'Status',
    Rename: 'null',
    Delete: 'null',
  },
  TaskGroupAPI: {
    List: 'TaskGroup[] | null',
    Create: 'TaskGroup',
    Rename: 'null',
    Delete: 'null',
  },
  SearchAPI: {
    Query: 'SearchResult[] | null',
    Status: 'SearchStatus',
  },
} as const;

// Each record's fields and their types, for the client's normalisation.
export const recordFields: Readonly<Record<string, Readonly<Record<string, string>>>> = {
  Node: { id: 'string', type: 'string', parentId: 'string', contextId: 'string', contextType: 'string', content: 'JsonObject | null', position: 'number', actorId: 'string', createdAt: 'string', updatedAt: 'string', children: 'Node[]' },
  Project: { id: 'string', name: 'string', imageDataUrl: 'string', deadlineId: 'string', nodes: 'Node[]', createdAt: 'string', updatedAt: 'string' },
  WikiPage: { id: 'string', projectId: 'string', parentPageId: 'string', title: 'string', position: 'number', createdAt: 'string', updatedAt: 'string', nodes: 'Node[]' },
  MeetingNote: { id: 'string', projectId: 'string', title: 'string', date: 'string', createdAt: 'string', updatedAt: 'string', nodes: 'Node[]' },
  Actor: { id: 'string', projectId: 'string', name: 'string', lastName: 'string', attributes: 'JsonObject | null', createdAt: 'string', updatedAt: 'string' },
  Task: { id: 'string', projectIds: 'string[]', deadlineId: 'string', nodeId: 'string', contextId: 'string', contextType: 'string', groupId: 'string', statusId: 'string', title: 'string', startedAt: 'string', doneAt: 'string', attributes: 'JsonObject', nodes: 'Node[]', createdAt: 'string', updatedAt: 'string' },
  Reminder: { id: 'string', projectId: 'string', nodeId: 'string', contextId: 'string', contextType: 'string', message: 'string', triggerAt: 'string', dismissed: 'boolean', createdAt: 'string' },
  Deadline: { id: 'string', projectId: 'string', name: 'string', date: 'string', description: 'string', done: 'boolean', createdAt: 'string' },
  TopicLink: { id: 'string', topicId: 'string', resourceId: 'string', resourceType: 'string', resourceTitle: 'string' },
  Topic: { id: 'string', projectId: 'string', name: 'string', description: 'string', descriptionNodes: 'unknown', state: 'string', resolution: 'string', nodes: 'Node[]', createdAt: 'string', updatedAt: 'string', links: 'TopicLink[]' },
  Thread: { id: 'string', topicId: 'string', name: 'string', createdAt: 'string' },
  Message: { id: 'string', threadId: 'string', body: 'string', author: 'string', createdAt: 'string' },
  Attachment: { id: 'string', projectId: 'string', filename: 'string', mimeType: 'string', size: 'number', sha256: 'string', createdAt: 'string' },
  AttachmentReference: { attachmentId: 'string', contextType: 'string', contextId: 'string' },
  ActivityEntry: { id: 'string', kind: 'string', resourceId: 'string', projectId: 'string', snippet: 'string', createdAt: 'string' },
  Status: { id: 'string', name: 'string' },
  TaskGroup: { id: 'string', name: 'string' },
  NodeDefinition: { type: 'string', label: 'string', icon: 'string', contextTypes: 'string[] | null', allowedChildren: 'string[] | null', defaultContent: 'JsonObject | null' },
};

// Events from the back end and their payloads.
export interface Events {
  'reminder:due': Reminder;
  'reminder:open': Reminder;
  'migration:start': null;
  'migration:progress': { stepIndex: number; stepCount: number; version: number; description: string };
  'migration:backed-up': string;
  'migration:done': number;
  'migration:error': string;
  'migration:rolled-back': string;
}
