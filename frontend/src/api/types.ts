// Records as the back end sends them (JSON keys of the domain records). Keys that the back end
// leaves out when empty are optional here; times are RFC 3339 texts.

export type ContextType = 'project' | 'wiki' | 'meeting' | 'task' | 'topic';

export type JsonObject = Record<string, unknown>;

// One block of a content tree, normalised by the client (see normalizeNode).
export interface Node {
  id: string;
  type: string;
  parentId: string | null;
  contextId: string;
  contextType: ContextType;
  content: JsonObject;
  position: number;
  actorId: string | null;
  createdAt: string;
  updatedAt: string;
  children: Node[];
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

export interface Reminder {
  id: string;
  projectId?: string;
  nodeId?: string;
  contextId?: string;
  contextType?: ContextType;
  message: string;
  triggerAt: string;
  dismissed: boolean;
  createdAt: string;
}

// A block type of the registry, normalised by the client (missing lists [], missing content {}).
export interface NodeDefinition {
  type: string;
  label: string;
  icon: string;
  // Empty means the type may be a root block in any context.
  contextTypes: string[];
  allowedChildren: string[];
  defaultContent: JsonObject;
}
