// Typed client functions, one per bound method, passing arguments in the back end's order. List
// results that arrive as null (nothing matched) are handed on as empty lists.
import { call } from './bridge';
import type { JsonObject, Node, NodeDefinition, Project, Reminder } from './types';

function isObject(value: unknown): value is JsonObject {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

// Null (or anything that is not a list) reads as an empty list.
export function asList<T>(value: unknown): T[] {
  return Array.isArray(value) ? (value as T[]) : [];
}

function asText(value: unknown): string {
  return typeof value === 'string' ? value : value == null ? '' : String(value);
}

function optionalText(value: unknown): string | null {
  return typeof value === 'string' && value !== '' ? value : null;
}

export function normalizeNode(raw: unknown): Node {
  const n = isObject(raw) ? raw : {};
  return {
    id: asText(n.id),
    type: asText(n.type),
    parentId: optionalText(n.parentId),
    contextId: asText(n.contextId),
    contextType: asText(n.contextType) as Node['contextType'],
    content: isObject(n.content) ? n.content : {},
    position: typeof n.position === 'number' ? n.position : 0,
    actorId: optionalText(n.actorId),
    createdAt: asText(n.createdAt),
    updatedAt: asText(n.updatedAt),
    children: asList<unknown>(n.children).map(normalizeNode),
  };
}

export function normalizeDefinition(raw: unknown): NodeDefinition {
  const d = isObject(raw) ? raw : {};
  return {
    type: asText(d.type),
    label: asText(d.label),
    icon: asText(d.icon),
    contextTypes: asList<string>(d.contextTypes),
    allowedChildren: asList<string>(d.allowedChildren),
    defaultContent: isObject(d.defaultContent) ? d.defaultContent : {},
  };
}

function normalizeProject(raw: unknown): Project {
  const p = raw as Project;
  return p.nodes ? { ...p, nodes: asList<unknown>(p.nodes).map(normalizeNode) } : p;
}

async function list<T>(object: string, method: string, args: unknown[] = []): Promise<T[]> {
  return asList<T>(await call(object, method, args));
}

async function run(object: string, method: string, args: unknown[]): Promise<void> {
  await call(object, method, args);
}

export const ProjectAPI = {
  List: async (): Promise<Project[]> =>
    (await list<unknown>('ProjectAPI', 'List')).map(normalizeProject),
};

export const NodeAPI = {
  GetDefinitions: async (): Promise<NodeDefinition[]> =>
    (await list<unknown>('NodeAPI', 'GetDefinitions')).map(normalizeDefinition),
};

export const ReminderAPI = {
  ListPending: (): Promise<Reminder[]> => list('ReminderAPI', 'ListPending'),
  ListAllUndismissed: (): Promise<Reminder[]> => list('ReminderAPI', 'ListAllUndismissed'),
  ListAll: (): Promise<Reminder[]> => list('ReminderAPI', 'ListAll'),
  ListByProject: (projectId: string): Promise<Reminder[]> =>
    list('ReminderAPI', 'ListByProject', [projectId]),
  ListAllByProject: (projectId: string): Promise<Reminder[]> =>
    list('ReminderAPI', 'ListAllByProject', [projectId]),
  GetByID: async (id: string): Promise<Reminder> =>
    (await call('ReminderAPI', 'GetByID', [id])) as Reminder,
  Dismiss: (id: string): Promise<void> => run('ReminderAPI', 'Dismiss', [id]),
  Undismiss: (id: string): Promise<void> => run('ReminderAPI', 'Undismiss', [id]),
  Delete: (id: string): Promise<void> => run('ReminderAPI', 'Delete', [id]),
};

export const MigrationAPI = {
  NeedsMigration: async (): Promise<boolean> =>
    (await call('MigrationAPI', 'NeedsMigration')) === true,
};
